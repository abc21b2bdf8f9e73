/*
 * Holds a handler's name and its looper; the looper pointer is atomic, so one thread can read it
 * while another sets it.
 */
#include "Handler.h"

#include <atomic>
#include <string>

struct BHandler::Data {
  std::string name;
  bool hasName = false;
  std::atomic<BLooper*> looper{nullptr};
};

BHandler::BHandler(const char* name) : fHandlerData(new Data) { SetName(name); }

BHandler::~BHandler() { delete fHandlerData; }

void BHandler::MessageReceived(BMessage*) {}

BLooper* BHandler::Looper() const { return fHandlerData->looper.load(); }

const char* BHandler::Name() const {
  return fHandlerData->hasName ? fHandlerData->name.c_str() : nullptr;
}

void BHandler::SetName(const char* name) {
  // Null and "" stay distinct: Name returns null for the first.
  fHandlerData->hasName = name != nullptr;
  fHandlerData->name = name ? name : "";
}

void BHandler::SetLooper(BLooper* looper) { fHandlerData->looper.store(looper); }
