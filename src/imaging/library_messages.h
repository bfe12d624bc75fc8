#pragma once

// What the decoding libraries (libtiff, libpng through Qt's readers, Poppler) say about the files
// they read. Damaged and odd files are common and become placeholders or are drawn as well as they
// can be; the libraries' remarks are no news to the user, so none reaches stderr. They are counted,
// and each file's are logged once, at debug level (category "tavrelle.imaging.libraries", off
// unless QT_LOGGING_RULES turns it on), with the first remark.

#include <QString>

#include <cstdint>

namespace tavrelle::imaging {

// While one lives, the libraries' messages on this thread are the file's. Scopes nest (the
// innermost takes the messages); one per file read.
class LibraryMessageScope {
  public:
    explicit LibraryMessageScope(QString path);
    ~LibraryMessageScope();
    LibraryMessageScope(const LibraryMessageScope&) = delete;
    LibraryMessageScope& operator=(const LibraryMessageScope&) = delete;

    int count() const { return count_; }

  private:
    friend void note_library_message(const char*, const QString&);
    QString path_;
    QString first_;
    int count_ = 0;
    LibraryMessageScope* outer_;
};

// A library's message: counted into this thread's innermost scope, or logged at debug level on
// its own when there is none.
void note_library_message(const char* library, const QString& text);

// Every library message noted in this process so far.
std::uint64_t library_message_total();

// Sends Qt's image readers' messages (their libpng and libjpeg remarks) to note_library_message
// while a scope is open on the thread that logs them; every other message goes on to the handler
// that was there before. Installed once, by the first scope.
void capture_image_reader_messages();

}  // namespace tavrelle::imaging
