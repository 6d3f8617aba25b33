/*
 * Two mirror-image registries: a receiver keeps observer pointers and an observer keeps receiver
 * pointers, each in a map keyed by its own ever-growing counter. broadcast and update walk their
 * map in key order and skip null entries.
 */
#include "dialogs/skin_change.hpp"

namespace tarn {

int ReceiverImpl::add_observer(ObserverImpl* observer) {
  // Numbers are not reused after removal, so removing a number twice does nothing.
  observers_[next_] = observer;
  return next_++;
}
void ReceiverImpl::remove_observer(int number) { observers_.erase(number); }
void ReceiverImpl::broadcast(const SkinChangedParam& param) {
  for (auto& [number, observer] : observers_)
    if (observer) observer->update(param);
}

int ObserverImpl::add_receiver(ReceiverImpl* receiver) {
  receivers_[next_] = receiver;
  return next_++;
}
void ObserverImpl::remove_receiver(int number) { receivers_.erase(number); }
void ObserverImpl::update(const SkinChangedParam& param) {
  for (auto& [number, receiver] : receivers_)
    if (receiver) receiver->receive(param);
}

}  // namespace tarn
