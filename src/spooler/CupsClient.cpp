#include "spooler/CupsClient.h"

#include <cups/cups.h>

#include <array>

namespace tsr::cups {
namespace {

constexpr std::array<const char*, 6> kQueueAttributes = {
    "printer-name",           "device-uri",   "printer-location",
    "printer-make-and-model", "port-monitor", "printer-type"};

// The queue on the server the connection reached ("localhost" over the
// local socket), so a remote server sees its own name in the request.
std::string QueueUri(const CupsConnection& cups, std::string_view queue) {
    char host[HTTP_MAX_HOST] = "localhost";
    int port = 0;
    if (cups.ok()) {
        httpGetHostname(cups.http(), host, sizeof(host));
        http_addr_t* peer = httpGetAddress(cups.http());
        if (peer != nullptr && httpAddrFamily(peer) != AF_LOCAL) {
            port = httpAddrPort(peer);
        }
    }
    char uri[HTTP_MAX_URI];
    const std::string name(queue);
    httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof(uri), "ipp", nullptr, host, port,
                     "/printers/%s", name.c_str());
    return uri;
}

ipp_t* NewQueueRequest(const CupsConnection& cups, ipp_op_t op, std::string_view queue) {
    ipp_t* request = ippNewRequest(op);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr,
                 QueueUri(cups, queue).c_str());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                 cupsUser());
    return request;
}

void RequestQueueAttributes(ipp_t* request) {
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                  static_cast<int>(kQueueAttributes.size()), nullptr, kQueueAttributes.data());
}

// Sends the request (consumed) and returns the answer when it succeeded.
ipp_t* Ask(CupsConnection& cups, ipp_t* request) {
    if (!cups.ok()) {
        ippDelete(request);
        return nullptr;
    }
    ipp_t* response = cupsDoRequest(cups.http(), request, "/");
    if (response != nullptr && ippGetStatusCode(response) > IPP_STATUS_OK_EVENTS_COMPLETE) {
        ippDelete(response);
        return nullptr;
    }
    return response;
}

std::string Text(ipp_attribute_t* attr) {
    const char* s = attr ? ippGetString(attr, 0, nullptr) : nullptr;
    return s ? s : "";
}

// Reads one printer's attributes starting at `attr`; stops at the group's end.
// Returns the attribute after the group.
ipp_attribute_t* ReadQueue(ipp_t* response, ipp_attribute_t* attr, QueueInfo& info,
                           int& printerType) {
    printerType = 0;
    for (; attr != nullptr && ippGetGroupTag(attr) == IPP_TAG_PRINTER;
         attr = ippNextAttribute(response)) {
        const std::string_view name = ippGetName(attr) ? ippGetName(attr) : "";
        if (name == "printer-name") {
            info.name = Text(attr);
        } else if (name == "device-uri") {
            info.deviceUri = Text(attr);
        } else if (name == "printer-location") {
            info.location = Text(attr);
        } else if (name == "printer-make-and-model") {
            info.makeAndModel = Text(attr);
        } else if (name == "port-monitor") {
            info.portMonitor = Text(attr);
        } else if (name == "printer-type") {
            printerType = ippGetInteger(attr, 0);
        }
    }
    return attr;
}

} // namespace

CupsConnection::CupsConnection()
    : http_(httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, 30000,
                         nullptr)) {}

CupsConnection::~CupsConnection() {
    if (http_ != nullptr) {
        httpClose(http_);
    }
}

std::optional<QueueInfo> GetQueue(CupsConnection& cups, std::string_view name) {
    ipp_t* request = NewQueueRequest(cups, IPP_OP_GET_PRINTER_ATTRIBUTES, name);
    RequestQueueAttributes(request);
    ipp_t* response = Ask(cups, request);
    if (response == nullptr) {
        return std::nullopt;
    }
    ipp_attribute_t* attr = ippFirstAttribute(response);
    while (attr != nullptr && ippGetGroupTag(attr) != IPP_TAG_PRINTER) {
        attr = ippNextAttribute(response);
    }
    QueueInfo info;
    int type = 0;
    ReadQueue(response, attr, info, type);
    ippDelete(response);
    if (info.name.empty()) {
        return std::nullopt;
    }
    return info;
}

std::optional<std::vector<QueueInfo>> ListQueues(CupsConnection& cups) {
    ipp_t* request = ippNewRequest(IPP_OP_CUPS_GET_PRINTERS);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                 cupsUser());
    RequestQueueAttributes(request);
    ipp_t* response = Ask(cups, request);
    if (response == nullptr) {
        return std::nullopt;
    }
    std::vector<QueueInfo> queues;
    ipp_attribute_t* attr = ippFirstAttribute(response);
    while (attr != nullptr) {
        if (ippGetGroupTag(attr) != IPP_TAG_PRINTER) {
            attr = ippNextAttribute(response);
            continue;
        }
        QueueInfo info;
        int type = 0;
        attr = ReadQueue(response, attr, info, type);
        if (!info.name.empty() && (type & CUPS_PRINTER_CLASS) == 0) {
            queues.push_back(std::move(info));
        }
    }
    ippDelete(response);
    return queues;
}

int PendingJobCount(CupsConnection& cups, std::string_view queue) {
    ipp_t* request = NewQueueRequest(cups, IPP_OP_GET_JOBS, queue);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "which-jobs", nullptr,
                 "not-completed");
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr,
                 "job-id");
    ipp_t* response = Ask(cups, request);
    if (response == nullptr) {
        return -1;
    }
    int count = 0;
    for (ipp_attribute_t* a = ippFindAttribute(response, "job-id", IPP_TAG_INTEGER); a != nullptr;
         a = ippFindNextAttribute(response, "job-id", IPP_TAG_INTEGER)) {
        ++count;
    }
    ippDelete(response);
    return count;
}

bool ControlJob(CupsConnection& cups, std::string_view queue, int jobId, JobAction action) {
    ipp_t* request = NewQueueRequest(
        cups, action == JobAction::Release ? IPP_OP_RELEASE_JOB : IPP_OP_CANCEL_JOB, queue);
    ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", jobId);
    ipp_t* response = Ask(cups, request);
    ippDelete(response);
    return response != nullptr;
}

int CreateHeldRawJob(CupsConnection& cups, std::string_view queue, std::string_view title,
                     bool& documentOpen) {
    documentOpen = false;
    if (!cups.ok()) {
        return 0;
    }
    const std::string name(queue);
    const std::string jobTitle(title);
    cups_option_t* options = nullptr;
    int count = cupsAddOption("job-hold-until", "indefinite", 0, &options);
    const int jobId = cupsCreateJob(cups.http(), name.c_str(), jobTitle.c_str(), count, options);
    cupsFreeOptions(count, options);
    if (jobId > 0) {
        documentOpen = cupsStartDocument(cups.http(), name.c_str(), jobId, jobTitle.c_str(),
                                         CUPS_FORMAT_RAW, 1) == HTTP_STATUS_CONTINUE;
    }
    return jobId > 0 ? jobId : 0;
}

bool WriteDocument(CupsConnection& cups, const void* data, std::size_t length) {
    return cups.ok() && cupsWriteRequestData(cups.http(), static_cast<const char*>(data), length) ==
                            HTTP_STATUS_CONTINUE;
}

bool FinishDocument(CupsConnection& cups, std::string_view queue) {
    const std::string name(queue);
    return cups.ok() && cupsFinishDocument(cups.http(), name.c_str()) == IPP_STATUS_OK;
}

} // namespace tsr::cups
