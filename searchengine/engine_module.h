// The entry point of a search-engine module: the one function by which the
// client obtains the engine handlers of a module it has loaded.
//
// An engine module is a shared library ("semain.so", "semain.dll", ...)
// linked against the shared VXBase library (never a static copy of it: the
// client, the library and every module must share one copy of the library's
// process-wide objects and types). Its handlers derive from CSEHandlerImpl.
// The module defines the entry point once:
//
//   #include "searchengine/engine_module.h"
//
//   VX_ENGINE_MODULE_ENTRY ISEHandler* CreateSEHandler(unsigned int index) {
//     switch (index) {
//       case 0: return new (std::nothrow) MyFirstHandler();
//       case 1: return new (std::nothrow) MySecondHandler();
//       default: return nullptr;
//     }
//   }
//
// and the client, after loading the module, looks the function up by the
// name VX_ENGINE_FACTORY_NAME and calls it with 0, 1, 2, ... until it
// answers null.
//
// Contract of the entry point:
// - Each call creates a new handler for engine number `index` of the module
//   and hands it to the caller, who ends it with Release(); null when the
//   module has no engine of that number (or the handler could not be
//   allocated). Engine numbers run from 0 without gaps.
// - It may be called from any thread, but the library's objects it touches
//   follow their own threading rules (a handler belongs to one thread at a
//   time except for its counting lock).
// Lifetime: everything whose code lives in the module (its handlers, their
// user interfaces, resources and results objects of its own classes) must
// be released before the client unloads the module; resources made by a
// user interface refer to it and go first (see ISEUserInterface).
#ifndef VXBASE_SEARCHENGINE_ENGINE_MODULE_H
#define VXBASE_SEARCHENGINE_ENGINE_MODULE_H

#include "searchengine/se_handler.h"

// Marks the module's definition of the entry point: C linkage (so that its
// name is exactly "CreateSEHandler") and exported from the module.
#if defined(_WIN32)
#define VX_ENGINE_MODULE_ENTRY extern "C" __declspec(dllexport)
#else
#define VX_ENGINE_MODULE_ENTRY extern "C" __attribute__((visibility("default")))
#endif

// The name under which the client finds the entry point.
#define VX_ENGINE_FACTORY_NAME "CreateSEHandler"

// The entry point's type.
extern "C" typedef ISEHandler* (*VXCreateSEHandlerFunc)(unsigned int index);

#endif
