#pragma once

#include <QEvent>
#include <QObject>
#include <functional>

namespace tavrelle {

// Watches one kind of event on one object and hands it to a handler, guarded; the handler returns
// true to consume the event. A child of owner: the hook ends when the owner ends, so a handler that
// uses the owner's state never outlives it.
class EventHook : public QObject {
  public:
    EventHook(QObject* watched, QObject* owner, QEvent::Type type,
              std::function<bool(QEvent*)> handler);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QEvent::Type type_;
    std::function<bool(QEvent*)> handler_;
};

}  // namespace tavrelle
