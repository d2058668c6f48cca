#pragma once

#include <string>
#include <string_view>
#include <type_traits>

namespace plat {

// RAII handle of a shared library loaded at run time.
//
// Libraries are loaded by absolute path only (the product loads its plug-ins
// from the program folder, never through the search path, so a planted library
// elsewhere cannot be picked up). Symbols resolve at load time (RTLD_NOW) and
// stay private to the library (RTLD_LOCAL).
class DynamicLibrary {
public:
    DynamicLibrary() noexcept = default;
    ~DynamicLibrary();
    DynamicLibrary(const DynamicLibrary&) = delete;
    DynamicLibrary& operator=(const DynamicLibrary&) = delete;
    DynamicLibrary(DynamicLibrary&& other) noexcept;
    DynamicLibrary& operator=(DynamicLibrary&& other) noexcept;

    // Unloads any library held, then loads absolutePath. False when the path is not
    // absolute or loading fails; LastError() then says why.
    bool Load(const std::string& absolutePath);
    void Unload() noexcept;
    bool IsLoaded() const noexcept { return handle_ != nullptr; }

    // Address of an exported symbol, nullptr (and LastError) when absent.
    void* RawSymbol(const char* name);

    // Typed lookup: lib.Symbol<int (*)(int)>("Name") or lib.Symbol<int(int)>("Name").
    template <typename T> auto Symbol(const char* name) {
        using Ptr = std::conditional_t<std::is_function_v<T>, T*, T>;
        return reinterpret_cast<Ptr>(RawSymbol(name));
    }

    // Text of the last failure of this object (empty when the last call worked).
    const std::string& LastError() const noexcept { return lastError_; }

private:
    void* handle_ = nullptr;
    std::string lastError_;
};

} // namespace plat
