// A sanitized build links the sanitizer runtime into the plug-ins on
// purpose, so the rules about what a plug-in binary needs cannot hold there:
// a test of those rules says so as a skip instead of failing or vanishing.
#pragma once

#include <gtest/gtest.h>

#if defined(EZ80_SANITIZE)
#define SKIP_WHERE_SANITIZED() GTEST_SKIP() << "a sanitized build links the sanitizer runtime on purpose"
#else
#define SKIP_WHERE_SANITIZED() static_cast<void>(0)
#endif
