// The shared library is made of the area archives; it needs one object of its own.
