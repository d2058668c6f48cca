#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>

namespace nodaralib::detail {

// Reads an HTTP response as it arrives in chunks and writes its body, as received, to a stream.
// Neither chunked coding nor content encodings are decoded.
class HttpResponseReader {
public:
    // Responses come from devices on the local network; their size is capped.
    static constexpr size_t kMaxBytes = 1024 * 1024;

    // keepErrorBody: read the body of a status other than 200 too (a SOAP fault travels there).
    explicit HttpResponseReader(std::ostream& body, size_t maxBytes = kMaxBytes, bool keepErrorBody = false);

    // Takes the next chunk; false when reading should stop (status other than 200 unless its
    // body is kept, or the Content-Length reached). Throws nodara_exception 9945 when the header or the body grows
    // beyond the cap.
    bool Feed(const char* data, size_t length);

    // The status text of the first line ("" until it has arrived) and its number.
    const std::string& StatusText() const { return statusText_; }
    int StatusNumber() const;
    unsigned BodyBytes() const { return static_cast<unsigned>(bodyBytes_); }

private:
    void WriteBody(const char* data, size_t length);

    std::ostream& body_;
    size_t maxBytes_;
    bool keepErrorBody_;
    std::string header_;
    bool statusRead_ = false;
    bool headerDone_ = false;
    std::string statusText_;
    bool hasContentLength_ = false;
    uint64_t contentLength_ = 0;
    uint64_t bodyBytes_ = 0;
};

} // namespace nodaralib::detail
