#pragma once
// The log moved to engine/base so that every engine folder may use it
// without reaching up; this name stays for existing includes.
#include "engine/base/log.hpp"
