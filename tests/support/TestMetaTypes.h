#pragma once

// The metatypes the tests declare, declared once, in the headers every test
// is compiled with (VR_PCH_TEST in cmake/VrTargets.cmake).
//
// A declaration has to come before the first use of its type in a variant, a
// data column or a spy. The tests of one folder are compiled in batches, where
// a file that declared a metatype itself could follow a neighbour that had
// already used the type, and the compiler refuses a declaration that late.
// Declared here, it comes before every use. A test file declares only the
// metatypes of its own types, after its own definition (a late declaration of
// another type is refused by the compiler, whichever neighbour it meets).
//
// Qt 6 needs no declaration for a variant, a data column or a spy of a
// copyable type, so our own types are not declared: this header would bring
// every layer's headers into every test. The optional values below stand in
// the data tables of several folders' tests; declared here, every test of an
// executable registers them under the same name.

#include <QMetaType>
#include <QString>

#include <optional>

Q_DECLARE_METATYPE(std::optional<int>)
Q_DECLARE_METATYPE(std::optional<QString>)
