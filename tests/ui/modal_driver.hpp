// Answers the modal windows that the main window opens (file dialog, message boxes), one
// scripted step per window, and fires one-shot actions when a condition becomes true. A 1 ms
// timer looks for them; since it runs inside whatever event loop is current (a dialog's, or a
// command's event processing), the steps and actions are posted, never run inside the timer:
// a timer does not fire again while its own handler runs, and a step may open a nested loop.
#pragma once

#include <deque>
#include <functional>
#include <utility>

#include <QApplication>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>

class ModalDriver : public QObject {
  public:
    using Step = std::function<void(QWidget* modal)>;

    ModalDriver() {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(1);
        connect(&timer_, &QTimer::timeout, this, &ModalDriver::Poll);
        timer_.start();
    }

    // The next modal window that appears gets `step`.
    void Expect(Step step) { steps_.push_back(std::move(step)); }

    // `action` runs once, from the event processing that first sees `condition` true.
    void When(std::function<bool()> condition, std::function<void()> action) {
        triggers_.push_back({std::move(condition), std::move(action)});
    }

    // Modal windows that appeared with no step left for them; they were rejected.
    int unexpected() const { return unexpected_; }
    // Steps that no modal window asked for.
    int unused() const { return static_cast<int>(steps_.size()); }
    int pendingTriggers() const { return static_cast<int>(triggers_.size()); }

  private:
    struct Trigger {
        std::function<bool()> condition;
        std::function<void()> action;
    };

    void Poll() {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal != current_) {
            current_ = modal;
            if (modal != nullptr) Answer(modal);
        }
        for (auto it = triggers_.begin(); it != triggers_.end(); ++it) {
            if (it->condition()) {
                QMetaObject::invokeMethod(this, std::move(it->action), Qt::QueuedConnection);
                triggers_.erase(it);
                break;
            }
        }
    }

    void Answer(QWidget* modal) {
        QPointer<QWidget> target(modal);
        if (steps_.empty()) {
            ++unexpected_;
            QMetaObject::invokeMethod(
                this,
                [target] {
                    if (target) target->close();
                },
                Qt::QueuedConnection);
            return;
        }
        Step step = std::move(steps_.front());
        steps_.pop_front();
        QMetaObject::invokeMethod(
            this,
            [target, step] {
                if (target) step(target);
            },
            Qt::QueuedConnection);
    }

    QTimer timer_;
    QPointer<QWidget> current_;
    std::deque<Step> steps_;
    std::deque<Trigger> triggers_;
    int unexpected_ = 0;
};
