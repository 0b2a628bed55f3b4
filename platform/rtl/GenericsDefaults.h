// The class library's generic comparer interfaces, which dictionaries and lists take from their creators.
#pragma once

#include <cstdint>
#include <functional>

// Equality with a hash that agrees with it; reference counted (held by std::shared_ptr).
template <class T> class IEqualityComparer {
  public:
    virtual ~IEqualityComparer() = default;
    virtual bool Equals(const T& Left, const T& Right) const = 0;
    virtual int32_t GetHashCode(const T& Value) const = 0;
};

// Ordering of two values: negative, 0 or positive, as the class library's TComparison<T>.
template <class T> using TComparison = std::function<int(const T& Left, const T& Right)>;

// Bob Jenkins' lookup3 hash (hashlittle, the byte-order-independent variant) of Len bytes, as the class
// library's BobJenkinsHash.
int32_t BobJenkinsHash(const void* Data, int Len, int32_t InitData);
