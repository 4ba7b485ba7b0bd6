// Standard output kept for a document while a library runs in plughost's
// own process (check --in-process --json): what the library prints would
// otherwise land in the document.
#pragma once

#include <string>

namespace plughost {

// While set aside, standard output is a copy of standard error, for the
// library's printing, and the real one is kept for the document.
class DocumentOutput {
public:
    // Sets standard output aside when aside is true; otherwise does nothing.
    explicit DocumentOutput(bool aside);
    DocumentOutput(const DocumentOutput&) = delete;
    DocumentOutput& operator=(const DocumentOutput&) = delete;

    // Puts the real standard output back (before an error's document).
    void restore();
    // Writes document to the real standard output and puts it back; to
    // standard output when it was not set aside.  Failure when it cannot
    // be written.
    void write(const std::string& document);

private:
    int fd_ = -1;  // the real standard output, while set aside
};

}  // namespace plughost
