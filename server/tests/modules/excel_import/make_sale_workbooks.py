"""Writes the workbooks of the past-sales import tests into a folder.

Run by the tests with a python that has openpyxl:  make_sale_workbooks.py OUT_DIR
"""
import datetime
import sys

import openpyxl

out = sys.argv[1]
HEAD = ["Mã đơn", "Thời gian", "Tên sản phẩm", "Mã sản phẩm", "Ghi chú sản phẩm", "Số lượng", "Giá bán",
        "Tên khách hàng", "SDT KHACH HANG"]


def save(name, rows, head=HEAD, title="Chi tiết đơn hàng", before=None):
    wb = openpyxl.Workbook()
    ws = wb.active
    if before:
        ws.title = before
        ws.append(["Mã đơn"])
        ws = wb.create_sheet(title)
    else:
        ws.title = title
    ws.append(head)
    for row in rows:
        ws.append(row)
    wb.save(f"{out}/{name}")


# Order 1: two rows (the second without a code), a date-time cell, grouped
# texts and a second phone; order 2: a day-first text and a customer known by
# name only; order 3: an unknown phone and two unknown SKUs.
save("sales.xlsx", [
    ["DH1", datetime.datetime(2024, 3, 5, 14, 30), "Áo", "SKU-A", None, 2, 150000, "Chị Lan", "0912 345 678"],
    [None, None, None, "SKU-B", "gói quà", "1,5", "1.500", None, "+84 (912) 345-678; 0987654321"],
    [],
    ["DH2", "05/03/24 2:30 PM", None, "SKU-A", None, 1, 100000, "khách  lẻ", None],
    ["DH3", "2024-03-05 14:30", None, "SKU-X", None, 1, 10, "Ai đó", "0900000001"],
    ["DH3", None, None, "SKU-Y", None, 1, 10, None, None],
    ["DH3", None, None, "SKU-X", None, 1, 10, None, None],
], before="Ghi chú")
save("missing_columns.xlsx", [["DH1", "SKU-A", 1]], head=["Mã đơn", "SKU", "Số lượng", "Số điện thoại"])
save("bad_row.xlsx", [
    ["DH1", "2024-03-05", None, "SKU-A", None, 1, 10, None, "0912345678"],
    ["DH1", "2024-03-05", None, "SKU-A", None, 0, 10, None, "0912345678"],
])
many = [[None, "2024-03-05", None, "SKU-A", None, 1, 10, None, "0912345678"]]
save("too_many_orders.xlsx", [[f"D{i}"] + many[0][1:] for i in range(1001)])
save("too_many_lines.xlsx", [["D"] + many[0][1:] for _ in range(5001)])
# One order of two lines for the customer 0911111111 at 09:00 local time on
# 7 May 2024, to be compared with the same sale made at the counter.
save("counter_twin.xlsx", [
    ["DH1", datetime.datetime(2024, 5, 7, 9, 0), "Áo", "TWIN-A", None, 2, 150000, "Chị Mai", "0911111111"],
    [None, None, None, "TWIN-A", None, 1, 120000, None, None],
])
