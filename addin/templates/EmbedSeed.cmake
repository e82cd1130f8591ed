# Writes OUT, a C++ source defining StarterTemplatesText() with the bytes of IN.
file(READ ${IN} hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
string(REGEX REPLACE "(('\\\\x..',){16})" "\\1\n    " bytes "${bytes}")
file(WRITE ${OUT}.tmp
"// Generated from data/templates.tembra by EmbedSeed.cmake; do not edit.
#include \"addin/templates/TemplateText.h\"

namespace {
const char Seed[] = {
    ${bytes}
};
} // namespace

const std::string& addin::StarterTemplatesText()
{
    static const std::string text(Seed, sizeof Seed);
    return text;
}
")
file(COPY_FILE ${OUT}.tmp ${OUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUT}.tmp)
