/*
 * Parses an HTTP response incrementally. Feed gathers chunks in header_ until the blank line is
 * found, judges the status line as soon as it is complete, and passes what follows to WriteBody.
 * From then on chunks go straight to the body stream. The caller keeps feeding until Feed returns
 * false or the connection ends; without a Content-Length only the latter marks the end. The body
 * stream is held by reference and must outlive the reader.
 */
#include "nodara/net/HttpResponseReader.h"

#include "nodara/base/nodara_exception.h"
#include "platform/text/AsciiCase.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace nodaralib::detail {

namespace {

void ThrowTooLarge(size_t maxBytes) {
    throw nodara_exception("HTTP Error: response larger than " + std::to_string(maxBytes) + " bytes",
                           nodara_exception::DownloadHttpError);
}

// The text between the first and the second blank of the first line.
std::string StatusOf(const std::string& firstLine) {
    // "HTTP/1.1 404 Not Found" gives "404"; without a second blank the rest of the line is taken.
    const size_t first = firstLine.find(' ');
    if (first == std::string::npos) {
        return {};
    }
    const size_t second = firstLine.find(' ', first + 1);
    return firstLine.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
}

bool FindContentLength(const std::string& header, uint64_t& value) {
    const std::string lower = plat::LowerAscii(header);
    const size_t at = lower.find("content-length");
    if (at == std::string::npos) {
        return false;
    }
    // 14 is the length of "content-length". For "Content-Length: 120" the blanks and colon are
    // skipped and the digits give 120.
    size_t p = at + 14;
    while (p < lower.size() && (lower[p] == ' ' || lower[p] == ':' || lower[p] == '\t')) {
        ++p;
    }
    uint64_t n = 0;
    bool any = false;
    while (p < lower.size() && std::isdigit(static_cast<unsigned char>(lower[p]))) {
        // The clamp keeps the next step, n * 10 + 9, within 64 bits, so a very long number stays
        // huge instead of wrapping to a small one.
        n = std::min<uint64_t>(n * 10 + static_cast<uint64_t>(lower[p] - '0'), UINT64_MAX / 16);
        any = true;
        ++p;
    }
    value = n;
    return any;
}

} // namespace

HttpResponseReader::HttpResponseReader(std::ostream& body, size_t maxBytes, bool keepErrorBody)
    : body_(body), maxBytes_(maxBytes), keepErrorBody_(keepErrorBody) {}

int HttpResponseReader::StatusNumber() const {
    // Gives 0 while no status has arrived or when the text does not start with a number.
    return std::atoi(statusText_.c_str());
}

bool HttpResponseReader::Feed(const char* data, size_t length) {
    if (headerDone_) {
        WriteBody(data, length);
    } else {
        // Until the blank line is found, body bytes arriving in the same chunk count towards this
        // cap too.
        if (header_.size() + length > maxBytes_) {
            ThrowTooLarge(maxBytes_);
        }
        header_.append(data, length);
        if (!statusRead_) {
            const size_t lineEnd = header_.find('\n');
            if (lineEnd != std::string::npos) {
                std::string firstLine = header_.substr(0, lineEnd);
                if (!firstLine.empty() && firstLine.back() == '\r') {
                    firstLine.pop_back();
                }
                statusText_ = StatusOf(firstLine);
                statusRead_ = true;
                // An unwanted status stops reading at once, without waiting for the rest of the
                // header.
                if (statusText_ != "200" && !keepErrorBody_) {
                    return false;
                }
            }
        }
        // The search covers everything gathered so far, so a blank line split between two chunks
        // is found.
        const size_t end = header_.find("\r\n\r\n");
        if (end == std::string::npos) {
            return true;
        }
        headerDone_ = true;
        hasContentLength_ = FindContentLength(header_.substr(0, end), contentLength_);
        // A body announced as too large is refused before any of it is written.
        if (hasContentLength_ && contentLength_ > maxBytes_) {
            ThrowTooLarge(maxBytes_);
        }
        // The pointer leads into header_, so the buffer may be cleared only afterwards.
        WriteBody(header_.data() + end + 4, header_.size() - end - 4);
        header_.clear();
    }
    // A Content-Length of 0 ends reading as soon as the header is complete.
    return !(hasContentLength_ && bodyBytes_ >= contentLength_);
}

void HttpResponseReader::WriteBody(const char* data, size_t length) {
    // Checked before writing, so the stream never receives more than maxBytes_.
    if (bodyBytes_ + length > maxBytes_) {
        ThrowTooLarge(maxBytes_);
    }
    body_.write(data, static_cast<std::streamsize>(length));
    bodyBytes_ += length;
}

} // namespace nodaralib::detail
