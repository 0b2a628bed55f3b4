// Clang's thread-safety annotations: the compiler checks (-Wthread-safety) that a guarded field is only
// touched with its lock held. Other compilers see nothing.
#pragma once

#if defined(__clang__)
#define VX_THREAD_ANNOTATION(x) __attribute__((x))
#else
#define VX_THREAD_ANNOTATION(x)
#endif

// A class that is a lock.
#define VX_CAPABILITY(name) VX_THREAD_ANNOTATION(capability(name))
// A class whose objects hold a lock for their lifetime.
#define VX_SCOPED_CAPABILITY VX_THREAD_ANNOTATION(scoped_lockable)
// A field that may only be used with the lock held.
#define VX_GUARDED_BY(lock) VX_THREAD_ANNOTATION(guarded_by(lock))
// A pointer whose target may only be used with the lock held.
#define VX_PT_GUARDED_BY(lock) VX_THREAD_ANNOTATION(pt_guarded_by(lock))
// A function that must be called with the lock held (and leaves it held).
#define VX_REQUIRES(...) VX_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
// A function that must be called without the lock (it takes the lock itself).
#define VX_EXCLUDES(...) VX_THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))
#define VX_ACQUIRE(...) VX_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
#define VX_RELEASE(...) VX_THREAD_ANNOTATION(release_capability(__VA_ARGS__))
#define VX_TRY_ACQUIRE(...) VX_THREAD_ANNOTATION(try_acquire_capability(__VA_ARGS__))
// A function that answers the lock (for annotations naming a lock through an accessor).
#define VX_RETURN_CAPABILITY(x) VX_THREAD_ANNOTATION(lock_returned(x))
// For the few functions whose locking the analysis cannot follow; say why beside each use.
#define VX_NO_THREAD_SAFETY_ANALYSIS VX_THREAD_ANNOTATION(no_thread_safety_analysis)
// The shared (reader) forms, for readers-writer locks.
#define VX_ACQUIRE_SHARED(...) VX_THREAD_ANNOTATION(acquire_shared_capability(__VA_ARGS__))
#define VX_RELEASE_SHARED(...) VX_THREAD_ANNOTATION(release_shared_capability(__VA_ARGS__))
#define VX_REQUIRES_SHARED(...) VX_THREAD_ANNOTATION(requires_shared_capability(__VA_ARGS__))
// Releases whichever form the scoped object took.
#define VX_RELEASE_GENERIC(...) VX_THREAD_ANNOTATION(release_generic_capability(__VA_ARGS__))
