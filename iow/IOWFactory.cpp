/*
 * Keeps the devices in a static list searched by device number, each with a reference count.
 */
#include "iow/IOWFactory.h"

#include "iow/IOWarrior.h"

#include <algorithm>

std::vector<IOWarrior*> IOWFactory::m_IOWs;

namespace {

std::vector<IOWarrior*>::iterator findDevice(int number) {
  return std::find_if(IOWFactory::m_IOWs.begin(), IOWFactory::m_IOWs.end(),
                      [number](IOWarrior* d) { return d->deviceNumber == number; });
}

}  // namespace

IOWarrior* IOWFactory::getDevice(int number, void* owner) {
  auto it = findDevice(number);
  if (it != m_IOWs.end()) {
    // A device is shared only within its owner; a refusal leaves the count unchanged.
    if ((*it)->owner != owner) return nullptr;
    ++(*it)->refCount;
    return *it;
  }
  IOWarrior* device = new IOWarrior(number, owner);
  m_IOWs.push_back(device);
  device->refCount = 1;
  return device;
}

void IOWFactory::unregisterDevice(int number) {
  auto it = findDevice(number);
  if (it == m_IOWs.end()) return;
  IOWarrior* device = *it;
  // Only when the count reaches 0 is the device removed and deleted, and its destructor stops the
  // reader thread.
  if (--device->refCount > 0) return;
  m_IOWs.erase(it);
  delete device;
}
