#pragma once
// Skin-change notifications: receivers keep observers by registration number and pass a
// broadcast on to each in number order; observers keep receivers the same way. The main window
// is a receiver; nothing registers or broadcasts yet.

#include <cstdint>
#include <map>
#include <string>

namespace tarn {

struct SkinChangedParam {
  std::uint8_t flag = 0;
  std::int32_t value = 0;
  std::u16string text;
};

class ObserverImpl;

class ReceiverImpl {
 public:
  virtual ~ReceiverImpl() = default;
  // Returns the observer's number: 0, 1, ...
  int add_observer(ObserverImpl* observer);
  void remove_observer(int number);
  void broadcast(const SkinChangedParam& param);
  virtual void receive(const SkinChangedParam&) {}

 private:
  std::map<int, ObserverImpl*> observers_;
  int next_ = 0;
};

class ObserverImpl {
 public:
  virtual ~ObserverImpl() = default;
  int add_receiver(ReceiverImpl* receiver);
  void remove_receiver(int number);
  // Forwards to every receiver in number order.
  virtual void update(const SkinChangedParam& param);

 private:
  std::map<int, ReceiverImpl*> receivers_;
  int next_ = 0;
};

}  // namespace tarn
