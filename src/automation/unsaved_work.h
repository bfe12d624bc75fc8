#pragma once

namespace tavrelle::host {

// A side that only a host application keeping its document inside this program has (the built-in
// one): whether ending the program would lose work. A host that keeps the document itself (the
// one reached over COM) does not offer it; ask with dynamic_cast.
struct UnsavedWork {
    virtual ~UnsavedWork() = default;
    // True when frames were added to the current document since it was last exported.
    virtual bool has_unsaved_work() const = 0;
};

}  // namespace tavrelle::host
