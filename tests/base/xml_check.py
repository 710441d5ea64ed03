"""Reads a result set written as XML with a real XML parser and prints what it holds.

Usage: xml_check.py DOCUMENT

The document is parsed with xml.etree (expat), which decodes it by the encoding its declaration
names and refuses anything that is not well-formed. The schema is the one inside the document, or
the file its xsi:schemaLocation names beside it (parsed the same way). Printed, one item a line,
fields separated by tabs, texts as the hexadecimal of their UTF-8 bytes:

  declaration  <the first line's text>
  root         <namespace> <local name>
  location     <the xsi:schemaLocation value>
  schema-file  <the schema file's name as the location has it, or "-" when the schema is inside>
  column       <name> <minOccurs> <type or "-"> <simpleType base or "-"> <facet=value,...>
  record
  value        <element local name> <hex of the text>

Exit status 1 with the parser's message on standard error when a document is not well-formed.
"""
import os
import sys
import urllib.parse
import xml.etree.ElementTree as ET

XSI = "http://www.w3.org/1999/XMLSchema-instance"


def local(tag):
    return tag.split("}", 1)[1] if tag.startswith("{") else tag


def namespace(tag):
    return tag[1:].split("}", 1)[0] if tag.startswith("{") else ""


def hexof(text):
    return (text or "").encode("utf-8").hex()


def columns(schema):
    for complex_type in schema.iter():
        if local(complex_type.tag) == "complexType" and complex_type.get("name") == "recordType":
            for element in complex_type:
                simple = [c for c in element if local(c.tag) == "simpleType"]
                base = simple[0].get("base") if simple else "-"
                facets = ",".join(
                    "%s=%s" % (local(f.tag), f.get("value")) for f in (simple[0] if simple else [])
                )
                print("column\t%s\t%s\t%s\t%s\t%s" % (element.get("name"), element.get("minOccurs"),
                                                      element.get("type") or "-", base, facets))


def main():
    path = sys.argv[1]
    with open(path, "rb") as f:
        first = f.readline()
    try:
        root = ET.parse(path).getroot()
    except ET.ParseError as error:
        sys.stderr.write("%s: %s\n" % (path, error))
        return 1
    print("declaration\t%s" % first.rstrip(b"\r\n").decode("ascii", "replace"))
    print("root\t%s\t%s" % (namespace(root.tag), local(root.tag)))
    location = root.get("{%s}schemaLocation" % XSI) or ""
    print("location\t%s" % location)
    inline = [c for c in root if local(c.tag) == "schema"]
    if inline:
        print("schema-file\t-")
        columns(inline[0])
        data = [c for c in root if local(c.tag) == "data"]
        records = list(data[0]) if data else []
    else:
        name = location.split()[-1]
        schema_path = os.path.join(os.path.dirname(path), urllib.parse.unquote(name))
        print("schema-file\t%s" % name)
        try:
            columns(ET.parse(schema_path).getroot())
        except (ET.ParseError, OSError) as error:
            sys.stderr.write("%s: %s\n" % (schema_path, error))
            return 1
        records = list(root)
    for record in records:
        print("record\t%s" % local(record.tag))
        for value in record:
            print("value\t%s\t%s" % (local(value.tag), hexof(value.text)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
