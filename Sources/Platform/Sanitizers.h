#pragma once

// Whether this translation unit is compiled under AddressSanitizer (TAL_ASAN) or ThreadSanitizer
// (TAL_TSAN): 1 or 0. GCC defines __SANITIZE_ADDRESS__ and __SANITIZE_THREAD__; clang, which builds
// the sanitizer trees, defines neither and answers __has_feature instead. Code that behaves
// differently under a sanitizer asks these two, never the compilers' own macros.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TAL_CLANG_ASAN 1
#endif
#if __has_feature(thread_sanitizer)
#define TAL_CLANG_TSAN 1
#endif
#endif

#if defined(__SANITIZE_ADDRESS__) || defined(TAL_CLANG_ASAN)
#define TAL_ASAN 1
#else
#define TAL_ASAN 0
#endif

#if defined(__SANITIZE_THREAD__) || defined(TAL_CLANG_TSAN)
#define TAL_TSAN 1
#else
#define TAL_TSAN 0
#endif

#undef TAL_CLANG_ASAN
#undef TAL_CLANG_TSAN
