// Kerberos through the system's GSSAPI (libgssapi_krb5), loaded at run time where the system has it: the
// package "Negotiate" of the logged-on user, whose tickets the credential cache holds (kinit). Only the
// security-package layer uses this; tests put a layer of their own in its place.
#pragma once

#include <gssapi/gssapi.h>

struct TGssApi {
    decltype(&::gss_import_name) import_name = nullptr;
    decltype(&::gss_release_name) release_name = nullptr;
    decltype(&::gss_acquire_cred) acquire_cred = nullptr;
    decltype(&::gss_release_cred) release_cred = nullptr;
    decltype(&::gss_init_sec_context) init_sec_context = nullptr;
    decltype(&::gss_delete_sec_context) delete_sec_context = nullptr;
    decltype(&::gss_release_buffer) release_buffer = nullptr;
};

// The system's layer, bound once; null when the library or one of its functions is missing.
const TGssApi* GssApi();
// Puts lApi in place of the system's layer (null puts the system's back); only while no credential of the
// package lives.
void SetGssApi(const TGssApi* lApi);

// The mechanism HTTP's Negotiate speaks (SPNEGO, RFC 4559) and the name type of "HTTP@host".
extern gss_OID_desc cGssSpnegoMechanism;
extern gss_OID_desc cGssHostBasedService;
