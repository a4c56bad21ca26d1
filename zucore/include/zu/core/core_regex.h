#pragma once
// <regex> for this project's code. g++ 12 with the sanitizers at -O2 warns falsely
// (-Wmaybe-uninitialized on std::function members) inside the regex compiler that
// the header instantiates; the warning is set aside for the header's own text only.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <regex>
#pragma GCC diagnostic pop
#else
#include <regex>
#endif
