/* Every TLS address that libavformat opens verifies its peer: the chain against the system's roots
 * and the certificate against the server's host name. A refusal is told apart from other failures. */
#pragma once

#include "util/c99defs.h"

VUK_C_BEGIN

struct AVDictionary;
struct AVFormatContext;

/* The system's bundle of trusted roots. */
#define MEDIA_TLS_SYSTEM_ROOTS "/etc/ssl/certs/ca-certificates.crt"

/* Adds the options that make an open's TLS layers verify their peer, and starts watching this
 * thread's opens for a refused certificate. */
EXPORT void media_tls_require_verification(struct AVDictionary **options);
/* Makes the files that the context's (de)muxer opens itself, such as a playlist's segments, verify
 * their peers too. */
EXPORT void media_tls_verify_nested_opens(struct AVFormatContext *context);
/* Whether an open on this thread refused a peer's certificate since the last call above. */
EXPORT bool media_tls_certificate_refused(void);

VUK_C_END
