#pragma once

#include <exception>
#include <string>

namespace nodaralib {

// A SOAP fault of a gateway, read from the body of its HTTP answer.
class UPnPException : public std::exception {
public:
    // Parses the body: Envelope, Body, Fault, then detail / UPnPError / errorCode and
    // errorDescription. parseFailed when the body is not such a fault.
    explicit UPnPException(const std::string& body);

    const char* what() const noexcept override { return errorDescription.c_str(); }

    int errorCode = 999;
    bool parseFailed = false;
    std::string errorDescription;
};

} // namespace nodaralib
