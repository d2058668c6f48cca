#pragma once

#include <string>

namespace nodaralib {

// Base of every object of the library that writes log lines under its own class name.
class NodaraBase {
public:
    NodaraBase() = default;
    NodaraBase(const NodaraBase&) = default;
    NodaraBase& operator=(const NodaraBase&) = default;
    virtual ~NodaraBase() = default;

    virtual std::string ObjectClassName() const;

    // Hands this object and the text to the logger; returns the logger's result.
    int WriteLogEntry(const std::string& text) const;
};

} // namespace nodaralib
