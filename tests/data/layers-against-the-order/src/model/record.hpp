#pragma once

// A model header that reaches up to the commands.
#include "commands/command.hpp"
