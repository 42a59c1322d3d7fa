#pragma once
// Emscripten 3.1.6 ships libc++ 13, whose <bit> has no std::bit_cast yet (libc++ 14 added it).
// Its compiler, clang 14, has the builtin that later libc++ versions define it with, so the
// function is given here exactly as they give it, and only while the library lacks it. Every
// file of the WebAssembly build sees this first (-include).
#include <bit>

#if defined(_LIBCPP_VERSION) && _LIBCPP_VERSION < 14000 && !defined(__cpp_lib_bit_cast)
#include <type_traits>

namespace std {
template <class To, class From>
  requires(sizeof(To) == sizeof(From) && is_trivially_copyable_v<To> && is_trivially_copyable_v<From>)
constexpr To bit_cast(const From& from) noexcept {
  return __builtin_bit_cast(To, from);
}
}  // namespace std
#endif
