/*
 * Replaces the GSSAPI function table with functions that run a scripted two-leg exchange in
 * memory. TFakeGssapi installs the table, and the code under test then calls it in the usual
 * order: import a name, acquire a credential, step the context, release everything. The functions
 * share gState under gLock: tests set its flags to force failures, and the functions record there
 * what they were given and how many objects are still out.
 */
#include "platform/sspi/testsupport/FakeGssapi.h"

#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/sspi/Gssapi.h"

namespace vxtest {
namespace {

std::mutex gLock; // the layer is called from the sessions' threads
TFakeGssState gState;

// The leg to play is chosen by whether the caller already has a context; Leg merely records it, 1
// after the first token and 2 after the final one.
struct TFakeContext {
    int Leg = 0;
};

// Compares contents, since equal identifiers may sit in different descriptors. The lengths are
// compared first, which keeps memcmp within both.
bool SameOid(gss_const_OID a, const gss_OID_desc& b) {
    return a && a->length == b.length && std::memcmp(a->elements, b.elements, b.length) == 0;
}

// Call with gLock held. The text is stored without a terminating zero, so readers must go by
// length; ReleaseBuffer frees it and takes back the count.
void Give(gss_buffer_t out, const char* text) {
    out->length = std::strlen(text);
    out->value = std::malloc(out->length);
    std::memcpy(out->value, text, out->length);
    ++gState.Buffers;
}

OM_uint32 ImportName(OM_uint32* minor, gss_buffer_t in, gss_OID type, gss_name_t* out) {
    std::lock_guard g(gLock);
    *minor = 0;
    gState.LastTarget.assign(static_cast<const char*>(in->value), in->length);
    // Recorded rather than enforced, so a wrong name type shows up in the test's check, not as a
    // failed import.
    gState.HostBasedName = SameOid(type, cGssHostBasedService);
    *out = reinterpret_cast<gss_name_t>(new int(1));
    ++gState.Names;
    return GSS_S_COMPLETE;
}

OM_uint32 ReleaseName(OM_uint32* minor, gss_name_t* name) {
    std::lock_guard g(gLock);
    *minor = 0;
    // The count falls even for a null name: releasing the same name twice leaves Names at -1,
    // which a test sees as an imbalance.
    delete reinterpret_cast<int*>(*name);
    *name = GSS_C_NO_NAME;
    --gState.Names;
    return GSS_S_COMPLETE;
}

OM_uint32 AcquireCred(OM_uint32* minor, gss_name_t, OM_uint32, gss_OID_set, gss_cred_usage_t usage, gss_cred_id_t* out,
                      gss_OID_set*, OM_uint32*) {
    std::lock_guard g(gLock);
    *minor = 0;
    // Nothing is allocated or counted on refusal, and out is left as the caller set it.
    if (gState.NoTickets || usage != GSS_C_INITIATE) return GSS_S_NO_CRED;
    *out = reinterpret_cast<gss_cred_id_t>(new int(2));
    ++gState.Credentials;
    return GSS_S_COMPLETE;
}

OM_uint32 ReleaseCred(OM_uint32* minor, gss_cred_id_t* cred) {
    std::lock_guard g(gLock);
    *minor = 0;
    delete reinterpret_cast<int*>(*cred);
    *cred = GSS_C_NO_CREDENTIAL;
    --gState.Credentials;
    return GSS_S_COMPLETE;
}

OM_uint32 InitSecContext(OM_uint32* minor, gss_cred_id_t cred, gss_ctx_id_t* ctx, gss_name_t, gss_OID mech, OM_uint32,
                         OM_uint32, gss_channel_bindings_t, gss_buffer_t input, gss_OID*, gss_buffer_t output,
                         OM_uint32*, OM_uint32*) {
    std::lock_guard g(gLock);
    *minor = 0;
    // Emptied before the first possible return, so that a caller who looks at the buffer after a
    // failure finds nothing to release.
    output->length = 0;
    output->value = nullptr;
    gState.SpnegoMechanism = SameOid(mech, cGssSpnegoMechanism);
    // Comes before the context is made, so a refused first leg leaves Contexts unchanged.
    if (gState.Refuse || cred == GSS_C_NO_CREDENTIAL) return GSS_S_FAILURE;
    if (*ctx == GSS_C_NO_CONTEXT) {
        *ctx = reinterpret_cast<gss_ctx_id_t>(new TFakeContext{1});
        ++gState.Contexts;
        Give(output, "spnego-initial");
        return GSS_S_CONTINUE_NEEDED;
    }
    // The context made in the first leg stays counted here; the caller still has to delete it.
    if (!input) return GSS_S_DEFECTIVE_TOKEN;
    gState.LastInput.assign(static_cast<const char*>(input->value), input->length);
    reinterpret_cast<TFakeContext*>(*ctx)->Leg = 2;
    Give(output, "spnego-final");
    return GSS_S_COMPLETE;
}

OM_uint32 DeleteSecContext(OM_uint32* minor, gss_ctx_id_t* ctx, gss_buffer_t) {
    std::lock_guard g(gLock);
    *minor = 0;
    delete reinterpret_cast<TFakeContext*>(*ctx);
    *ctx = GSS_C_NO_CONTEXT;
    --gState.Contexts;
    return GSS_S_COMPLETE;
}

OM_uint32 ReleaseBuffer(OM_uint32* minor, gss_buffer_t b) {
    std::lock_guard g(gLock);
    *minor = 0;
    std::free(b->value);
    b->value = nullptr;
    b->length = 0;
    --gState.Buffers;
    return GSS_S_COMPLETE;
}

// Initialised by position, so the order must follow the members of TGssApi.
const TGssApi cFake = {ImportName,     ReleaseName,      AcquireCred,  ReleaseCred,
                       InitSecContext, DeleteSecContext, ReleaseBuffer};

} // namespace

TFakeGssapi::TFakeGssapi() {
    std::lock_guard g(gLock);
    // Starts each test from zero counts and cleared flags, before the table can be reached.
    gState = {};
    SetGssApi(&cFake);
}

TFakeGssapi::~TFakeGssapi() {
    SetGssApi(nullptr);
}

// The reference is used without gLock: set the flags before the sessions' threads start and read
// the counts after they end.
TFakeGssState& TFakeGssapi::State() {
    return gState;
}

} // namespace vxtest
