// Registry of the IOWarrior devices: one per device number, shared by the components of one owner.
#pragma once

#include <vector>

class IOWarrior;

class IOWFactory {
 public:
  // The registered device of that number with its count raised, a new one when none is
  // registered, or null when the device belongs to another owner.
  static IOWarrior* getDevice(int number, void* owner);
  // Drops one reference; the last one deletes the device.
  static void unregisterDevice(int number);

  static std::vector<IOWarrior*> m_IOWs;
};
