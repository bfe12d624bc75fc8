/*
 * Gives the splitter handles that paint themselves as raised panels, with Qt asking createHandle
 * for each one.
 */
#include "gui/raised_splitter.h"

#include <qdrawutil.h>
#include <QPainter>
#include <QSplitterHandle>

namespace tavrelle {
namespace {

class RaisedHandle : public QSplitterHandle {
  public:
    using QSplitterHandle::QSplitterHandle;

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // The false means not sunken; the 1 is the edge's width.
        qDrawShadePanel(&painter, rect(), palette(), false, 1, &palette().brush(QPalette::Window));
    }
};

}  // namespace

QSplitterHandle* RaisedSplitter::createHandle() {
    return new RaisedHandle(orientation(), this);
}

}  // namespace tavrelle
