#pragma once
// Reading parsed XML trees (libxml2): an element's first child of a name, its text.
#include <libxml/tree.h>

#include <string>

namespace ov {

// The first child element with this local name, or null (also for a null node).
const xmlNode* xml_child(const xmlNode* n, const char* name);
// The node's text content, as it stands (empty for a null node).
std::string xml_content(const xmlNode* n);

}  // namespace ov
