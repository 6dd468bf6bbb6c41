"""Writes the workbook fixtures of the Excel import tests into a folder.

Run by the tests with a python that has openpyxl:  make_workbooks.py OUT_DIR
"""
import datetime
import os
import re
import sys
import zipfile

import openpyxl
from openpyxl.utils.datetime import CALENDAR_MAC_1904

out = sys.argv[1]


def typed():
    wb = openpyxl.Workbook()
    ws = wb.active
    ws.title = "Typed"
    ws["A1"] = "chữ"
    ws["B1"] = 42
    ws["C1"] = 1.5
    ws["D1"] = True
    ws["E1"] = datetime.datetime(2023, 3, 15, 12, 0)
    ws["F1"] = datetime.timedelta(days=1, hours=12)
    ws["F1"].number_format = "[h]:mm:ss"
    ws["G1"] = 45000.5
    ws["G1"].number_format = "dd/mm/yyyy hh:mm"
    ws["H1"] = 45000.5
    ws["H1"].number_format = '#,##0.00 "d"'
    ws["I1"] = "#N/A"
    ws["J1"] = "=B1*2"
    ws["K1"] = -7
    ws["A3"] = "dưới"
    hidden = wb.create_sheet("Ẩn")
    hidden.sheet_state = "hidden"
    hidden["B2"] = "hidden value"
    wide = wb.create_sheet("Wide")
    wide["A1"] = "first"
    wide["XFD1"] = "last column"
    wide["C1000"] = 3
    wb.create_sheet("Empty")
    wb.save(f"{out}/typed.xlsx")


def dates_1904():
    wb = openpyxl.Workbook()
    wb.epoch = CALENDAR_MAC_1904
    ws = wb.active
    ws.title = "Mac"
    ws["A1"] = datetime.datetime(2023, 3, 15, 12, 0)
    ws["B1"] = datetime.date(1970, 1, 1)
    wb.save(f"{out}/dates1904.xlsx")


def contacts():
    wb = openpyxl.Workbook()
    ws = wb.active
    ws.title = "Nhà cung cấp"
    ws.append(["STT", "Tên", "Số ĐT", "Nhóm KH"])
    ws.append([1, "NCC Một", "0281111111", "Đối tác"])
    ws = wb.create_sheet("Khách hàng")
    ws.append(["STT", "TÊN", "so dien thoai", "Địa chỉ", "Ghi chú", "Nhóm KH", "Zalo", "Email"])
    ws.append([1, "An", 912345678, "1 Lê Lợi", "  khách quen ", None, "an.zalo", "an@x.vn"])
    ws.append([2, "Bình", "0987 654 321; 0901.234.567", None, None, "khach vip", None, None])
    ws.append([3, "Cường", "0911111111", None, None, "Sỉ", None, None])
    ws.append([4, "Dũng", "0911111111", None, None, "sỉ", None, None])
    ws.append([5, "Em", "0922222222, 0999999999", None, None, None, None, None])
    ws.append([6, "Không số", None, "2 Hai Bà Trưng", None, None, None, None])
    ws.append([7, None, "0933333333", None, None, None, None, None])
    ws.append([None, None, None, None, None, None, None, None])
    ws.append([9, "Sau dòng trống", "0944444444"])
    wb.save(f"{out}/contacts.xlsx")


def no_contact_sheet():
    wb = openpyxl.Workbook()
    wb.active.title = "khách hàng"
    wb.active.append(["STT", "Tên"])
    wb.active.append([1, "An"])
    wb.save(f"{out}/no_contact_sheet.xlsx")


def handmade():
    """A package written by hand: prefixed elements, rich text with a
    phonetic run, an inline string, an error cell, a cached formula, no
    row or cell references, and the 1904 flag written as "true"."""
    files = {
        "[Content_Types].xml": '<?xml version="1.0"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"/>',
        "_rels/.rels": '<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
        '<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="/xl/book.xml"/></Relationships>',
        "xl/book.xml": '<?xml version="1.0"?><x:workbook xmlns:x="http://schemas.openxmlformats.org/spreadsheetml/2006/main" '
        'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><x:workbookPr date1904="true"/>'
        '<x:sheets><x:sheet name="Second" sheetId="2" r:id="rId2"/><x:sheet name="First" sheetId="1" state="veryHidden" r:id="rId1"/></x:sheets></x:workbook>',
        "xl/_rels/book.xml.rels": '<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
        '<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="sheets/one.xml"/>'
        '<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="/xl/sheets/two.xml"/>'
        '<Relationship Id="rId3" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" Target="strings.xml"/>'
        '<Relationship Id="rId4" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/></Relationships>',
        "xl/strings.xml": '<?xml version="1.0"?><sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">'
        '<si><r><t>Xin </t></r><r><rPr><b/></rPr><t>chào</t></r><rPh sb="0" eb="1"><t>PHONETIC</t></rPh></si>'
        '<si><t xml:space="preserve"> a_x000D_b </t></si></sst>',
        "xl/styles.xml": '<?xml version="1.0"?><styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">'
        '<numFmts count="1"><numFmt numFmtId="164" formatCode="[Red]&quot;Ngày&quot;\\ 0.00"/></numFmts>'
        '<cellXfs count="3"><xf numFmtId="0"/><xf numFmtId="14"/><xf numFmtId="164"/></cellXfs></styleSheet>',
        "xl/sheets/one.xml": '<?xml version="1.0"?><worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>'
        '<row><c t="s"><v>0</v></c><c t="s"><v>1</v></c><c t="inlineStr"><is><t>inline</t></is></c><c t="e"><v>#DIV/0!</v></c>'
        '<c t="b"><v>0</v></c><c s="1"><v>0</v></c><c s="2"><v>2.5</v></c><c t="str"><f>A1</f><v>cached</v></c><c><f>1+1</f><v>2</v></c></row>'
        '<row r="4"><c r="B4" t="d"><v>2024-01-02T03:04:05Z</v></c></row></sheetData></worksheet>',
        "xl/sheets/two.xml": '<?xml version="1.0"?><worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData/></worksheet>',
    }
    with zipfile.ZipFile(f"{out}/handmade.xlsx", "w", zipfile.ZIP_DEFLATED) as z:
        for name, text in files.items():
            z.writestr(name, text)


def not_a_workbook():
    with zipfile.ZipFile(f"{out}/not_workbook.zip", "w") as z:
        z.writestr("readme.txt", "not a workbook")


def declare_sheet_size(source, target, size):
    """source with its first sheet's declared size replaced in the local
    header and the central directory."""
    data = bytearray(open(f"{out}/{source}", "rb").read())
    with zipfile.ZipFile(f"{out}/{source}") as z:
        info = z.getinfo("xl/worksheets/sheet1.xml")
    # local header: uncompressed size at offset 22
    local = info.header_offset
    data[local + 22:local + 26] = size.to_bytes(4, "little")
    # central directory entry: uncompressed size at offset 24
    central = data.find(b"PK\x01\x02")
    while central >= 0:
        name_len = int.from_bytes(data[central + 28:central + 30], "little")
        if data[central + 46:central + 46 + name_len] == b"xl/worksheets/sheet1.xml":
            data[central + 24:central + 28] = size.to_bytes(4, "little")
            break
        central = data.find(b"PK\x01\x02", central + 4)
    open(f"{out}/{target}", "wb").write(bytes(data))


def lying_sizes():
    """typed.xlsx with its first sheet declaring 100 bytes while it inflates
    to far more: the header sizes of a zip bomb."""
    declare_sheet_size("typed.xlsx", "lying_sizes.xlsx", 100)


def claims_whole_sheet():
    """A small sheet spanning every cell by its dimension and declaring
    200 MiB, within the package budget, while it inflates to a few hundred
    bytes."""
    wb = openpyxl.Workbook()
    wb.active["A1"] = 1
    wb.save(f"{out}/whole_sheet_small.xlsx")
    with zipfile.ZipFile(f"{out}/whole_sheet_small.xlsx") as z:
        sheet = z.read("xl/worksheets/sheet1.xml").decode()
        others = {n: z.read(n) for n in z.namelist() if n != "xl/worksheets/sheet1.xml"}
    sheet = re.sub(r'<dimension ref="[^"]*"/>', '<dimension ref="A1:XFD1048576"/>', sheet)
    with zipfile.ZipFile(f"{out}/whole_sheet_small.xlsx", "w", zipfile.ZIP_DEFLATED) as z:
        for name, body in others.items():
            z.writestr(name, body)
        z.writestr("xl/worksheets/sheet1.xml", sheet)
    declare_sheet_size("whole_sheet_small.xlsx", "claims_whole_sheet.xlsx", 200 * 1024 * 1024)
    os.remove(f"{out}/whole_sheet_small.xlsx")


typed()
dates_1904()
contacts()
no_contact_sheet()
handmade()
not_a_workbook()
lying_sizes()
claims_whole_sheet()
