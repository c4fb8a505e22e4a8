#pragma once
#include <string>

// Every test program keeps the editor's and the plug-in's application data out of the user's
// configuration folder: before its first test it points XDG_CONFIG_HOME and HOME at a scratch
// folder of its own (which the tools and the plug-in it runs inherit), and after its last test it fails when
// the product's settings in the folder it was given changed meanwhile, and removes the scratch
// folder. A global test environment, registered when the program starts (ScratchSettings.cpp is
// part of every test program).
namespace tal::test {

// The scratch folder the program's settings go to; empty before the environment was set up.
const std::string& scratchSettingsFolder();
// The configuration folder the program was started with (XDG_CONFIG_HOME, else $HOME/.config),
// with a trailing '/'; the environment watches the product's settings below it.
const std::string& startSettingsFolder();

} // namespace tal::test
