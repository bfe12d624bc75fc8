// Inside a reader module: note_library_message (library_messages.h) hands its libraries' remarks
// to the program's sink, which the module's entry was given. The module is linked -Bsymbolic, so
// this is the function its own code calls, not the program's of the same name.

#include "imaging/reader_module.h"

namespace tavrelle::imaging {

namespace {

NoteLibraryMessage program_note = nullptr;

}  // namespace

void take_program_note(NoteLibraryMessage note) {
    program_note = note;
}

void note_library_message(const char* library, const QString& text) {
    if (program_note) program_note(library, text);
}

}  // namespace tavrelle::imaging
