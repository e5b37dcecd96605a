// Where the build says the source tree is: the syntax help file of a build made outside it.
#include "basic/help.h"

#include <string>

const char *SourceSyntaxHelpFile()
{
#ifdef TINKRA_SOURCE_DIR
    static const std::string path = std::string(TINKRA_SOURCE_DIR) + "/" + SYNTAX_HELP_FILE;
    return path.c_str();
#else
    return nullptr;
#endif
}
