#pragma once

// The seam between the program and a reader built as a module of its own (program_module.h): the
// module exports one C function, `const Entries* NAME(NoteLibraryMessage note)`, that takes the
// program's message sink and hands back its reader's functions.

#include <QImage>
#include <QSizeF>
#include <QString>

#include "imaging/library_messages.h"
#include "imaging/program_module.h"

namespace tavrelle::imaging {

// note_library_message of the program, for the libraries inside a module.
using NoteLibraryMessage = void (*)(const char* library, const QString& text);

// pdf_reader.h's functions.
struct PdfReaderEntries {
    bool (*first_page_size)(const QString& path, QSizeF& size);  // false: cannot be opened
    void (*render_first_page)(const QString& path, int max_side, QImage& image);
};

// A reader module's functions, loaded when this is made; false when the module is missing.
template <class Entries>
class ReaderModule {
  public:
    ReaderModule(const char* module, const char* function) {
        using Get = const Entries* (*)(NoteLibraryMessage);
        if (const auto get = reinterpret_cast<Get>(program_module_function(module, function)))
            entries_ = get(&note_library_message);
    }

    explicit operator bool() const { return entries_ != nullptr; }
    const Entries* operator->() const { return entries_; }

  private:
    const Entries* entries_ = nullptr;
};

}  // namespace tavrelle::imaging
