#pragma once

#include <QSplitter>

namespace tavrelle {

// A splitter whose dividers are drawn as raised bars in the splitter's own background colour, so
// that the divider reads as a handle whatever the style draws by default.
class RaisedSplitter : public QSplitter {
  public:
    using QSplitter::QSplitter;

  protected:
    QSplitterHandle* createHandle() override;
};

}  // namespace tavrelle
