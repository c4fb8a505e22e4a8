#pragma once
#include <cstddef>

namespace tal {

// Maps every page of the code and constants of the module that holds this framework (the plug-in's
// shared object, or the program it is linked into; its unwinding tables excepted) into the
// process, once per process: code or a constant table that the audio thread runs or reads for the
// first time (a filter type a new program uses, say) then finds its page mapped instead of taking
// a page fault. Later calls return at once; a concurrent caller waits until the first one is done.
// Any thread but the audio thread: it reads one byte per page of the module (about a millisecond
// from the page cache; longer when the file is not there). Returns the bytes of the module covered
// by the first call, 0 when the module was not found.
std::size_t touchModulePages();

// The same, every time it is called, with no once-per-process guard. Tests only.
std::size_t touchModulePagesForTest();

} // namespace tal
