// The texts the library returns, as a host sees them, for the tests and the
// fuzz targets to compare with: the description, and the last-error texts of
// a handle and of a null handle. Written here once, apart from the library's
// own copies (interface/compressor.cpp), so that a changed text fails the
// tests rather than moving both sides. The GUID comes from the build, in
// version_info.h (QUOR_MODULE_GUID).
#pragma once

namespace quor_test {

constexpr const char* kDescription = "Variable VLI based compressor";
constexpr const char* kOk = "Variable VLI compressor: OK";
constexpr const char* kInvalidInput = "Variable VLI compressor: invalid input";
constexpr const char* kInvalidHandle = "invalid compressor handle";

}  // namespace quor_test
