#pragma once

class QLabel;

// A label that shows a value (a total, the category listed) is read on the accessibility bus as
// its text, the value, labelled by its caption: the label laid out just before it, to its left in
// reading order, becomes the caption's buddy, which the bus gives as the relation "labelled by".
// A new value is then heard as the label's name changing, as QLabel reports its text.
void labelByCaptionBefore(QLabel* value);
