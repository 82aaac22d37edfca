// A crash (a fatal signal: a bad memory access, an abort, an illegal instruction, a bad
// arithmetic operation) still ends the program, but first writes a short report to standard
// error for the administrator: which signal, where, and the stack. Whatever had been handled
// before it stays as the handler before left it (a sanitizer's own report, or the core dump).
#pragma once

namespace shell {

// Once, at start-up.
void installCrashReport();

} // namespace shell
