/*
 * Wraps dlopen, dlsym and dlclose so that one object owns one library handle, with null meaning
 * nothing is loaded. Load and RawSymbol record the reason of a failure in lastError_ and clear it
 * on success. Addresses taken from RawSymbol must not be used after Unload, a new Load, or
 * destruction.
 */
#include "platform/dynlib/DynamicLibrary.h"

#include <utility>

#include <dlfcn.h>

namespace plat {

DynamicLibrary::~DynamicLibrary() {
    Unload();
}

DynamicLibrary::DynamicLibrary(DynamicLibrary&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)), lastError_(std::move(other.lastError_)) {}

DynamicLibrary& DynamicLibrary::operator=(DynamicLibrary&& other) noexcept {
    if (this != &other) {
        // Drops the library held so far; overwriting the handle first would leave it loaded for
        // good.
        Unload();
        handle_ = std::exchange(other.handle_, nullptr);
        lastError_ = std::move(other.lastError_);
    }
    return *this;
}

bool DynamicLibrary::Load(const std::string& absolutePath) {
    Unload();
    if (absolutePath.empty() || absolutePath.front() != '/') {
        // A bare or relative name would go through the library search path.
        lastError_ = "not an absolute path: " + absolutePath;
        return false;
    }
    // c_str() ends at the first NUL, so dlopen would open a shorter path than the one given.
    if (absolutePath.find('\0') != std::string::npos) {
        lastError_ = "path contains a NUL character";
        return false;
    }
    ::dlerror();
    handle_ = ::dlopen(absolutePath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) {
        const char* text = ::dlerror();
        lastError_ = text != nullptr ? text : "cannot load " + absolutePath;
        return false;
    }
    lastError_.clear();
    return true;
}

void DynamicLibrary::Unload() noexcept {
    if (handle_ != nullptr) {
        ::dlclose(handle_);
        handle_ = nullptr;
    }
}

void* DynamicLibrary::RawSymbol(const char* name) {
    if (handle_ == nullptr) {
        lastError_ = "no library loaded";
        return nullptr;
    }
    if (name == nullptr) {
        lastError_ = "no symbol name";
        return nullptr;
    }
    ::dlerror();
    // A symbol may exist with a null address, so the dlerror text, emptied just before, is what
    // tells a failed lookup.
    void* address = ::dlsym(handle_, name);
    const char* text = ::dlerror();
    if (text != nullptr) {
        lastError_ = text;
        return nullptr;
    }
    if (address == nullptr) {
        lastError_ = std::string("symbol is null: ") + name;
        return nullptr;
    }
    lastError_.clear();
    return address;
}

} // namespace plat
