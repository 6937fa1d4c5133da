// Variable argument lists for the driver's variadic helpers (formatting,
// package lists, language candidates, message boxes). The compiler's own
// builtins are used, so the native convention of each target applies.
#pragma once

typedef __builtin_va_list VA_LIST;
#define VA_START(List, Last)  __builtin_va_start(List, Last)
#define VA_ARG(List, Type)    __builtin_va_arg(List, Type)
#define VA_END(List)          __builtin_va_end(List)
#define VA_COPY(Dest, Source) __builtin_va_copy(Dest, Source)
