// The driver library as a module: its own address, its file name, and its companion resource
// library (libdrvora.so -> libdrvoraR.so beside it).
//
// Every environment allocation takes one reference of the resource library and every
// environment free drops one; the first reference loads it and the last unloads it. The
// reference count is not locked: environments are allocated and freed one at a time.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/bosres.h"

class BaseStatement;

// An address inside the driver library that compiles this file.
BosModule odbcModule();

// Takes one reference of the driver's resource library. NxFailure when it cannot be found; its
// texts are then empty (nothing else fails).
NxStatus odbcLoadResources();
// Drops one reference; nothing without one.
void odbcFreeResources();
// The loaded resource library; null while none is loaded.
const BosResource* odbcResources();

// The text of the driver's string `id` into `text` of `size` bytes (cut to size - 1 bytes and
// terminated; "" when absent) and its length.
std::size_t odbcResourceString(std::uint16_t id, char* text, std::size_t size);

// The driver library's file name without its directory ("libdrvora.so") into `text` of `size`
// bytes (cut to size - 1 bytes and terminated; "" when it cannot be found) and its length.
std::size_t odbcDllName(char* text, std::size_t size);

// The connection hook allocStatement of every driver: runs the framework's initialize of `made`
// (the driver's new statement; null when memory ran out, posted here) and hands it out in
// *statement, or destroys it and gives null and NxFailure when it could not be made or
// initialised.
NxStatus odbcInitStatement(BaseStatement* made, BaseStatement** statement);
