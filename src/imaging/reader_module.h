#pragma once

// The seam between the program and a reader built as a module of its own (program_module.h): the
// module exports one C function, `const Entries* NAME(NoteLibraryMessage note)`, that takes the
// program's message sink and hands back its reader's functions.

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QSizeF>
#include <QString>
#include <stop_token>

#include "imaging/jpeg_reader.h"
#include "imaging/library_messages.h"
#include "imaging/program_module.h"
#include "imaging/srgb_converter.h"

class QIODevice;

namespace tavrelle::imaging {

// note_library_message of the program, for the libraries inside a module.
using NoteLibraryMessage = void (*)(const char* library, const QString& text);

// In a module (module_messages.cpp): where its note_library_message sends what its libraries say
// from now on; its entry calls it with the program's sink.
void take_program_note(NoteLibraryMessage note);

// pdf_reader.h's functions.
struct PdfReaderEntries {
    bool (*first_page_size)(const QString& path, QSizeF& size);  // false: cannot be opened
    void (*render_first_page)(const QString& path, int max_side, const std::stop_token& stop,
                              QImage& image);
};

class ProfileTransform;

// tiff_reader.h's and jpeg_reader.h's functions and ProfileTransform::make (profile_transform.h),
// of the readers that take a file's colours through its profile.
struct ColourReaderEntries {
    bool (*tiff_pixel_size)(QIODevice& file, const QString& name, QSize& size);  // false: none
    void (*read_tiff)(QIODevice& file, const QString& name, int max_side, QImage& image);
    bool (*read_colour_managed_jpeg)(QIODevice& file, int max_side, QImage& image);  // false: Qt's
    ProfileTransform* (*make_profile_transform)(ColourModel model, const QByteArray& icc,
                                                bool cmyk_inverted);  // null: none
    bool (*read_jpeg_region)(QIODevice& file, const QRect& region, QSize wanted,
                             std::stop_token stop, JpegRegion& part);  // false: not taken
    void (*encode_jpeg)(const QImage& picture, int quality, bool full_chroma, QByteArray& jpeg);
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
