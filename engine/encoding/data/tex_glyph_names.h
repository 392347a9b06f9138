// Generated file: do not edit.
// Made by: python3 tools/gen_all.py --generate (tools/gen_tex_glyph_names.py)
// Inputs:
//   Debian texlive-base (2022.20230122-3)
// Input and output checksums: engine/encoding/data/MANIFEST

#pragma once

namespace QvExtract::tex_glyph_names {

// The built-in encoding of cmmi10.pfb, codes 0-127.
inline constexpr const char* kMathItalic[128] = {
  "Gamma", "Delta", "Theta", "Lambda", "Xi", "Pi", "Sigma", "Upsilon",
  "Phi", "Psi", "Omega", "alpha", "beta", "gamma", "delta", "epsilon1",
  "zeta", "eta", "theta", "iota", "kappa", "lambda", "mu", "nu",
  "xi", "pi", "rho", "sigma", "tau", "upsilon", "phi", "chi",
  "psi", "omega", "epsilon", "theta1", "pi1", "rho1", "sigma1", "phi1",
  "arrowlefttophalf", "arrowleftbothalf", "arrowrighttophalf", "arrowrightbothalf", "arrowhookleft", "arrowhookright", "triangleright", "triangleleft",
  "zerooldstyle", "oneoldstyle", "twooldstyle", "threeoldstyle", "fouroldstyle", "fiveoldstyle", "sixoldstyle", "sevenoldstyle",
  "eightoldstyle", "nineoldstyle", "period", "comma", "less", "slash", "greater", "star",
  "partialdiff", "A", "B", "C", "D", "E", "F", "G",
  "H", "I", "J", "K", "L", "M", "N", "O",
  "P", "Q", "R", "S", "T", "U", "V", "W",
  "X", "Y", "Z", "flat", "natural", "sharp", "slurbelow", "slurabove",
  "lscript", "a", "b", "c", "d", "e", "f", "g",
  "h", "i", "j", "k", "l", "m", "n", "o",
  "p", "q", "r", "s", "t", "u", "v", "w",
  "x", "y", "z", "dotlessi", "dotlessj", "weierstrass", "vector", "tie"
};

// The built-in encoding of cmsy10.pfb, codes 0-127.
inline constexpr const char* kMathSymbols[128] = {
  "minus", "periodcentered", "multiply", "asteriskmath", "divide", "diamondmath", "plusminus", "minusplus",
  "circleplus", "circleminus", "circlemultiply", "circledivide", "circledot", "circlecopyrt", "openbullet", "bullet",
  "equivasymptotic", "equivalence", "reflexsubset", "reflexsuperset", "lessequal", "greaterequal", "precedesequal", "followsequal",
  "similar", "approxequal", "propersubset", "propersuperset", "lessmuch", "greatermuch", "precedes", "follows",
  "arrowleft", "arrowright", "arrowup", "arrowdown", "arrowboth", "arrownortheast", "arrowsoutheast", "similarequal",
  "arrowdblleft", "arrowdblright", "arrowdblup", "arrowdbldown", "arrowdblboth", "arrownorthwest", "arrowsouthwest", "proportional",
  "prime", "infinity", "element", "owner", "triangle", "triangleinv", "negationslash", "mapsto",
  "universal", "existential", "logicalnot", "emptyset", "Rfractur", "Ifractur", "latticetop", "perpendicular",
  "aleph", "A", "B", "C", "D", "E", "F", "G",
  "H", "I", "J", "K", "L", "M", "N", "O",
  "P", "Q", "R", "S", "T", "U", "V", "W",
  "X", "Y", "Z", "union", "intersection", "unionmulti", "logicaland", "logicalor",
  "turnstileleft", "turnstileright", "floorleft", "floorright", "ceilingleft", "ceilingright", "braceleft", "braceright",
  "angbracketleft", "angbracketright", "bar", "bardbl", "arrowbothv", "arrowdblbothv", "backslash", "wreathproduct",
  "radical", "coproduct", "nabla", "integral", "unionsq", "intersectionsq", "subsetsqequal", "supersetsqequal",
  "section", "dagger", "daggerdbl", "paragraph", "club", "diamond", "heart", "spade"
};

}  // namespace QvExtract::tex_glyph_names
