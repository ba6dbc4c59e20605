#pragma once

#include "app/text/RtfReader.h"

class QTextDocument;

// Replaces the document's content by the paragraphs and character formats that were read.
void FillTextDocument(QTextDocument& target, const tessel::RtfDocument& source);
