#pragma once
#include <string>

namespace delmaro_tool {

// The product's resources as the plug-in embeds them ("SharedData.xml", "UserInterface.xml", the
// fonts, image sets, banks and application-data defaults), read from the build's files and indexed
// as embedded resources (tal::CResourceMap) for the rest of the process. The tool cannot embed
// them: it packs some of them itself. Empty text on success, else why not; a second call does
// nothing.
std::string indexProductResources();
// A resource that indexProductResources leaves out when its file does not exist yet: the tool makes
// it from the others (the shipped colour schemes are made from the editor description's palette).
void setProductResourceMadeHere(const std::string& name);

} // namespace delmaro_tool
