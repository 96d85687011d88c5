#pragma once
// libcups, loaded the first time a CUPS scheduler is asked anything. Most
// runs never use a local queue (a network printer is reached over its own
// port), and loading libcups with the many libraries it needs (TLS,
// Kerberos, DNS-SD) is a large part of starting the program; so the program
// does not link it, and pays for it only where a local queue is used.
//
// The table holds every libcups function CupsClient calls, or nothing when
// the library cannot be loaded (the scheduler then counts as unreachable,
// and CupsProblem() says why). Loaded once per process, from any thread.

#include <cups/cups.h>

#include <string>

namespace tsr::cups {

// Every function of libcups that is used, for the table and its calls.
#define TSR_CUPS_FUNCTIONS(X)                                                                      \
    X(cupsAddOption)                                                                               \
    X(cupsCreateJob)                                                                               \
    X(cupsDoRequest)                                                                               \
    X(cupsEncryption)                                                                              \
    X(cupsFinishDocument)                                                                          \
    X(cupsFreeOptions)                                                                             \
    X(cupsLastErrorString)                                                                         \
    X(cupsServer)                                                                                  \
    X(cupsSetPasswordCB2)                                                                          \
    X(cupsStartDocument)                                                                           \
    X(cupsUser)                                                                                    \
    X(cupsWriteRequestData)                                                                        \
    X(httpAddrFamily)                                                                              \
    X(httpAddrPort)                                                                                \
    X(httpAssembleURIf)                                                                            \
    X(httpClose)                                                                                   \
    X(httpConnect2)                                                                                \
    X(httpError)                                                                                   \
    X(httpGetAddress)                                                                              \
    X(httpGetFd)                                                                                   \
    X(httpGetHostname)                                                                             \
    X(httpGetStatus)                                                                               \
    X(httpSetTimeout)                                                                              \
    X(httpStatus)                                                                                  \
    X(ippAddInteger)                                                                               \
    X(ippAddString)                                                                                \
    X(ippAddStrings)                                                                               \
    X(ippDelete)                                                                                   \
    X(ippFindAttribute)                                                                            \
    X(ippFindNextAttribute)                                                                        \
    X(ippFirstAttribute)                                                                           \
    X(ippGetGroupTag)                                                                              \
    X(ippGetInteger)                                                                               \
    X(ippGetName)                                                                                  \
    X(ippGetStatusCode)                                                                            \
    X(ippGetString)                                                                                \
    X(ippNewRequest)                                                                               \
    X(ippNextAttribute)                                                                            \
    X(ippPort)

struct CupsApi {
#define TSR_CUPS_POINTER(name) decltype(&::name) name = nullptr;
    TSR_CUPS_FUNCTIONS(TSR_CUPS_POINTER)
#undef TSR_CUPS_POINTER
};

// The loaded library's functions, or nullptr when it cannot be loaded.
const CupsApi* Cups();
// Why the library could not be loaded; empty once it is.
const std::string& CupsProblem();

} // namespace tsr::cups
